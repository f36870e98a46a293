# The Debian packages each task needs; sourced by the top-level scripts.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev fonts-liberation2)
TEST_PACKAGES=(libgtest-dev xvfb xauth openbox xdotool x11-utils dbus-daemon xclip desktop-file-utils)
BENCH_PACKAGES=(libbenchmark-dev libxcb-damage0-dev xvfb openbox x11-utils python3)
# The accessibility bus and the screen-reader client the accessible-tree test reads it with.
TEST_PACKAGES+=(at-spi2-core python3-pyatspi)
