# The clip world's yardstick is the collision model's: Bullet's collision
# world (its headers found by bench/cm/peers.cmake).
list(APPEND TAVRO_BENCH_PEERS BulletCollision LinearMath)
# The moving physics' yardstick is Bullet's kinematic character controller.
list(APPEND TAVRO_BENCH_PEERS BulletDynamics)
