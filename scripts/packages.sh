# The Debian packages the project needs, sourced by the play and test scripts.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth)
