# The jobs of the build and the tests: CMake's own variable where it is set, else one per core.
JOBS ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),$(shell nproc))
FUZZ_SECONDS ?= 300
FUZZ_TARGETS ?= $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))

.PHONY: build demo setup test test-slow lint format sanitize bench fuzz clean

build: configure-release
	cmake --build --preset release -j $(JOBS)

demo: configure-release
	cmake --build --preset release -j $(JOBS) --target cv-deployer devnet
	scripts/demo.sh

setup:
	@scripts/setup.sh

configure-%: setup
	@test -f build/$*/build.ninja || cmake --preset $*

test-%: configure-%
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

test: test-release

test-slow: configure-release
	cmake --build --preset release -j $(JOBS) --target slow_tests

sanitize: test-asan test-tsan

lint: configure-release
	@cmake --build --preset release --target build.ninja
	scripts/lint.py --jobs $(JOBS)

format: setup
	scripts/lint.py --format

bench: configure-release
	cmake --build --preset release -j $(JOBS) --target benchmarks
	scripts/bench.sh

fuzz:
	@scripts/setup.sh fuzz
	@$(MAKE) --no-print-directory configure-fuzz
	cmake --build --preset fuzz -j $(JOBS)
	printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(JOBS) -I {} scripts/fuzz.sh {} $(FUZZ_SECONDS)

clean:
	rm -rf build
