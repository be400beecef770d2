# The two commands a fresh machine needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/app/zoq_native_dizoda ]; then \
	  exec $(BUILD)/app/zoq_native_dizoda; \
	else \
	  echo "Everything is built; the Dizoda has no window yet, so there is nothing to start."; \
	fi

# Every test runs under one virtual display, so the GL tests get a real
# (software) OpenGL context.
test: build
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1920x1080x24" \
	  ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b" || exit 1; done

# libFuzzer binaries, built with clang in their own folder. Run one with
# e.g. build-fuzz/core/zip_fuzz -max_total_time=300 core/fuzz/corpus/zip_fuzz
fuzz: deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(BUILD)-fuzz -G Ninja -DZOQ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
