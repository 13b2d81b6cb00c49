# The clip world's yardstick is the collision model's: Bullet's collision
# world (its headers found by bench/cm/peers.cmake); the articulated
# figures' is Bullet's multi-body dynamics.
list(APPEND TAVRO_BENCH_PEERS BulletDynamics BulletCollision LinearMath)
