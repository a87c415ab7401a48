# 32-bit ARM (an older tablet's armeabi-v7a) with Debian's hard-float cross compiler and the :armhf libraries.
# Android's ARMv7 ABI requires NEON, so it is switched on here too; Debian's own baseline leaves it off.
set(BEDTIME_TARGET_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(BEDTIME_DEB_ARCH armhf)
set(BEDTIME_QEMU qemu-arm)
# -Wno-psabi: GCC notes that passing some structs changed in GCC 7.1, which matters only when mixing compilers.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -Wno-psabi")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
