# The animator's yardstick: glm's quaternion blends and matrix products on
# the same skeleton. The skeleton itself is a box figure of the content tool.
find_package(glm REQUIRED)
list(APPEND TAVRO_BENCH_PEERS glm::glm tavro_md5figure)
