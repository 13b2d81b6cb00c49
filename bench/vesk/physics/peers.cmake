# The clip world's yardstick is the collision model's: Bullet's collision
# world (its headers found by bench/cm/peers.cmake).
list(APPEND TAVRO_BENCH_PEERS BulletCollision LinearMath)
