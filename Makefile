# The project's entry points. `make run` and `make test` install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DDIRPICK_WERROR=ON
endif
# The directory the picker lists under `make run` (the one make was started in by default).
DIR ?= $(CURDIR)

.PHONY: all build test run bench pictures install deps-run deps-test deps-bench configure clean format

all: build

deps-run:
	@tools/ensure-deps.sh run
deps-test:
	@tools/ensure-deps.sh test
deps-bench:
	@tools/ensure-deps.sh bench

configure:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: deps-test configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps-test configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS) --timeout 300

run: deps-run
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target dirpick-driver
	@cd "$(DIR)" && "$(abspath $(BUILD_DIR))/dirpick-driver"

bench: deps-bench configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@bench/run.sh $(BUILD_DIR)

# Installs the programs, their manual pages and the library into PREFIX (/usr/local unless set).
PREFIX ?= /usr/local
install: deps-run
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIRPICK_BUILD_TESTS=OFF \
	  -DDIRPICK_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-release -j $(JOBS)
	@cmake --install build-release --prefix "$(PREFIX)"

# Redraws the README's pictures with the program itself.
pictures: deps-test configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target dirpick-screens
	@$(BUILD_DIR)/tools/dirpick-screens docs/pictures

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR)

.PHONY: test-asan fuzz

# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer (the
# asan preset, in build-asan/). Every test program and every child it starts writes its reports
# to build-asan/sanitizer-logs/; any report fails the run, even one from a test that passed.
test-asan: deps-test
	@cmake --preset asan $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@rm -rf build-asan/sanitizer-logs && mkdir -p build-asan/sanitizer-logs
	@status=0; ctest --preset asan -j $(JOBS) || status=$$?; \
	  if [ -n "$$(ls -A build-asan/sanitizer-logs)" ]; then \
	    echo "Sanitizer reports:" >&2; cat build-asan/sanitizer-logs/* >&2; status=1; \
	  fi; \
	  exit $$status

# Short runs of the fuzz targets (clang's libFuzzer) from the seed corpora, in build-fuzz/.
FUZZ_SECONDS ?= 60
fuzz:
	@tools/ensure-deps.sh fuzz
	@tools/fuzz.sh $(FUZZ_SECONDS)
