# What the ARM toolchain files share: Debian's <triple>-g++, libraries and pkg-config files from
# /usr/lib/<triple>, and qemu to run what was built.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${BEDTIME_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BEDTIME_TARGET_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BEDTIME_TARGET_TRIPLE})
# Only the target's .pc files: the host's would hand x86-64 libraries to the linker.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${BEDTIME_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Programs run with the target's own loader and libraries from multiarch (libc6, libstdc++6, libubsan1 :arm64 or
# :armhf), never with the cross compiler's copies under /usr/<triple> (qemu -L): that loader is another build
# of glibc than the multiarch libc the libraries pull in, and the pair hangs in pthread_create. LeakSanitizer
# stops itself under qemu (it needs ptrace): off for qemu itself, as the sanitizers read /proc/self/environ.
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0 ${BEDTIME_QEMU})
