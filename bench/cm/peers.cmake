# The collision yardstick: Bullet's ray tests, convex sweeps and contact
# tests against a BVH triangle-mesh shape (libbullet-dev).
find_path(TAVRO_BULLET_INCLUDE btBulletCollisionCommon.h PATH_SUFFIXES bullet REQUIRED)
include_directories(${TAVRO_BULLET_INCLUDE})
list(APPEND TAVRO_BENCH_PEERS BulletCollision LinearMath)
