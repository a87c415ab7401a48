# What the ARM toolchain files share: Debian's <triple>-g++, libraries and pkg-config files from
# /usr/lib/<triple>, and qemu to run what was built.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${BEDTIME_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BEDTIME_TARGET_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BEDTIME_TARGET_TRIPLE})
# Only the target's .pc files: the host's would hand x86-64 libraries to the linker.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${BEDTIME_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# The cross compiler's own C and C++ runtime lives under /usr/<triple>; everything else is found on the host's
# multiarch paths, which qemu falls back to. LeakSanitizer stops itself under qemu (it needs ptrace), so the
# sanitizer builds run without it there (set for qemu itself: the sanitizers read /proc/self/environ).
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0 ${BEDTIME_QEMU} -L /usr/${BEDTIME_TARGET_TRIPLE})
