# The project's entry points. `make run` and `make test` install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DDIRPICK_WERROR=ON
endif
# The directory the picker lists under `make run` (the one make was started in by default).
DIR ?= $(CURDIR)

.PHONY: all build test run bench pictures deps-run deps-test deps-bench configure clean format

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

# Redraws the README's pictures with the program itself.
pictures: deps-test configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target dirpick-screens
	@$(BUILD_DIR)/tools/dirpick-screens docs/pictures

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR)
