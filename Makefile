# make test   - install what is missing, build with sanitizers, run every test
# make run    - build and start the converter on the demo card (CARD=folder for another)
# make bench  - release build of the benchmarks alone, and run them
# make format - format every C++ source with clang-format (.clang-format)

BUILD      ?= build
BENCHBUILD ?= build-release
RUNBUILD   ?= build-run
JOBS       ?= $(shell nproc)
# The folder that make run opens as the card; the build writes a demo card.
CARD       ?= $(RUNBUILD)/demo-card

# Debian 12 packages the build and the tests need (dosfstools and fusefat:
# the tests on a FAT file system; xvfb and xdotool: the test of the whole
# program under an X server; locales: a test under a German locale).
PACKAGES := g++ cmake ninja-build pkg-config \
            libgtest-dev libgmock-dev googletest libbenchmark-dev \
            qt6-base-dev fonts-dejavu-core \
            sox sndfile-programs python3 locales \
            dosfstools fusefat xvfb xdotool

# Debian 12 packages of make format.
FORMAT_PACKAGES := clang-format git

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps format-deps configure build test run bench format clean

# install-missing(packages): apt-get install of those not installed yet.
define install-missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

format-deps:
	$(call install-missing,$(FORMAT_PACKAGES))

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 120

run: deps
	cmake -S . -B $(RUNBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=OFF -DQV_WERROR=OFF \
	  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
	cmake --build $(RUNBUILD) -j $(JOBS)
	$(RUNBUILD)/app/qv-converter "$(CARD)"

bench: deps
	cmake -S . -B $(BENCHBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=OFF -DQV_WERROR=OFF -DQV_BUILD_TESTS=OFF
	cmake --build $(BENCHBUILD) -j $(JOBS)
	@for b in $(BENCHBUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

format: format-deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD) $(BENCHBUILD) $(RUNBUILD)
