# The Debian packages the project needs, sourced by the play and test scripts.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth)
# packaging/deb.sh builds the Debian package with these; packaging/test.sh checks it with the rest.
PACKAGING_PACKAGES=(dpkg-dev)
PACKAGING_TEST_PACKAGES=(lintian appstream desktop-file-utils man-db fakeroot)
