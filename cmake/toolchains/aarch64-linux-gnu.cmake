# 64-bit ARM (a phone's arm64-v8a) with Debian's cross compiler and the :arm64 libraries of multiarch.
# Programs built with it run here under qemu's user-mode emulation (ctest does that by itself).
set(BEDTIME_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BEDTIME_DEB_ARCH arm64)
set(BEDTIME_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
