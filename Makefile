# The two commands a fresh machine needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test sanitize-build sanitize bench fuzz clean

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

# The unit and GL tests (with the fuzz corpus replays) built a second time
# with AddressSanitizer and UndefinedBehaviorSanitizer, in their own folder.
# Any report fails the test; leaks inside system libraries are suppressed in
# scripts/lsan.supp.
# -O1 keeps the instrumented build quick to compile and its stacks readable.
SANITIZE_OPT = -O1 -g1 -DNDEBUG
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The GL tests run once; only those that failed with the leak check's
# known exit-time tracer crash, and nothing else, run a second time (see the
# script).
sanitize-build: deps
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DZOQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(SANITIZE_OPT)" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(SANITIZE_OPT)"
	$(SANITIZE_ENV) cmake --build $(BUILD)-sanitize -j $(JOBS)

sanitize: sanitize-build
	cd $(BUILD)-sanitize && $(SANITIZE_ENV) xvfb-run -a -s "-screen 0 1920x1080x24" \
	  ctest --output-on-failure -j $(JOBS) -L unit
	$(SANITIZE_ENV) xvfb-run -a -s "-screen 0 1920x1080x24" \
	  bash scripts/sanitize_gl_tests.sh $(BUILD)-sanitize $(JOBS)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b" || exit 1; done

# libFuzzer binaries, built with clang in their own folder. Run one with
# e.g. build-fuzz/core/zip_fuzz -max_total_time=300 core/fuzz/corpus/zip_fuzz
fuzz: deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(BUILD)-fuzz -G Ninja -DZOQ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-sanitize
