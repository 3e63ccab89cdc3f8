# The Debian packages the project needs, sourced by the play and test scripts.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool)
# packaging/deb.sh builds the Debian packages with these (flite and sox synthesize the voice;
# debian/control lists them all as Build-Depends); packaging/test.sh checks them with the rest,
# and runs the package's autopkgtest.
PACKAGING_PACKAGES=(dpkg-dev debhelper flite sox)
PACKAGING_TEST_PACKAGES=(lintian appstream desktop-file-utils man-db fakeroot autopkgtest)
