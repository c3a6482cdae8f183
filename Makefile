# The two set-up commands of the README: `make run` (or `make demo`) and `make test`.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build test run demo bench asan tsan fuzz format install clean

setup:
	scripts/setup-deps

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQINGHE_WERROR=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@test -x $(BUILD)/bin/qinghe || { echo "qinghe is not built yet"; exit 1; }
	$(BUILD)/bin/qinghe

demo: build
	@test -x $(BUILD)/bin/qinghe || { echo "qinghe is not built yet"; exit 1; }
	$(BUILD)/bin/qinghe --demo

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQINGHE_BUILD_BENCH=ON -DQINGHE_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bench/run-all build-bench

asan: setup
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQINGHE_SANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) --timeout 900

tsan: setup
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQINGHE_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -L concurrency --timeout 900

fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQINGHE_BUILD_FUZZ=ON -DQINGHE_BUILD_TESTS=OFF -DQINGHE_BUILD_GUI=OFF
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run-all build-fuzz

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

install: build
	cmake --install $(BUILD)

clean:
	rm -rf build build-bench build-asan build-tsan build-fuzz
