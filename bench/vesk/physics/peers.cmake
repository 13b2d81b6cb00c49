# The yardsticks: for the clip world the collision model's, Bullet's collision
# world; for rigid bodies Bullet's dynamics world, for articulated figures its
# multi-body world (headers found by bench/cm/peers.cmake).
list(APPEND TAVRO_BENCH_PEERS BulletDynamics BulletCollision LinearMath)
