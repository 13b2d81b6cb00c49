# The yardsticks: for the clip world the collision model's, Bullet's collision
# world; for rigid bodies Bullet's dynamics world, for articulated figures its
# multi-body world, for the player's move its kinematic character controller
# (headers found by bench/cm/peers.cmake).
list(APPEND TAVRO_BENCH_PEERS BulletDynamics BulletCollision LinearMath)
