# The Debian packages each task needs; sourced by the top-level scripts.
# The build renders the icon with rsvg-convert. The program also loads Qt's Wayland platform, and
# is laid out for Liberation Sans, with DejaVu Sans as the standard sans family of dialogs and hints.
BUILD_PACKAGES=(cmake ninja-build g++ clang-14 pkg-config qt6-base-dev libxcb1-dev librsvg2-bin qt6-wayland
                fonts-liberation2 fonts-dejavu-core)
# The image control puts its picture into its window through MIT-SHM.
BUILD_PACKAGES+=(libxcb-shm0-dev)
TEST_PACKAGES=(libgtest-dev xvfb xauth openbox xdotool x11-utils dbus-daemon xclip
               desktop-file-utils appstream man-db)
# Window managers the start-up is tried under, and the X server's request recorder.
TEST_PACKAGES+=(metacity xfwm4 icewm fluxbox libxcb-record0-dev)
BENCH_PACKAGES=(libbenchmark-dev libxcb-damage0-dev libxcb-shm0-dev xvfb openbox x11-utils dbus-daemon
                python3)
PACKAGE_PACKAGES=(dpkg-dev file lintian)
SCREENSHOT_PACKAGES=(xvfb openbox x11-utils xdotool imagemagick dbus-daemon)
# The accessibility bus and the screen-reader client the accessible-tree test reads it with.
TEST_PACKAGES+=(at-spi2-core python3-pyatspi)
# The memory checker one real-window session runs under.
TEST_PACKAGES+=(valgrind)
# The image formats beyond Qt's own (WebP, TIFF and others) that pictures are opened in.
BUILD_PACKAGES+=(qt6-image-formats-plugins)
