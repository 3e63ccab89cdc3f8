# The Debian packages the project needs, sourced by the play and test scripts.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth)
# packaging/deb.sh builds the Debian packages with these (the voice is synthesized with flite and
# sox; debian/control lists them all as
# Build-Depends); packaging/test.sh checks them with the rest.
PACKAGING_PACKAGES=(dpkg-dev debhelper flite sox)
PACKAGING_TEST_PACKAGES=(lintian appstream desktop-file-utils man-db fakeroot)
