# The Debian packages each task needs; sourced by the top-level scripts.
BUILD_PACKAGES=(cmake ninja-build g++ clang-14 pkg-config qt6-base-dev libxcb1-dev fonts-liberation2)
TEST_PACKAGES=(libgtest-dev xvfb xauth openbox xdotool x11-utils dbus-daemon xclip desktop-file-utils)
BENCH_PACKAGES=(libbenchmark-dev libxcb-damage0-dev libxcb-shm0-dev xvfb openbox x11-utils dbus-daemon
                python3)
