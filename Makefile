JOBS ?= $(shell nproc)

.PHONY: build demo setup test test-slow lint format sanitize bench clean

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

clean:
	rm -rf build
