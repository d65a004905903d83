# The project's entry points. `make run` and `make test` install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DDIRPICK_WERROR=ON
endif
# The directory the picker lists under `make run` (the one make was started in by default).
DIR ?= $(CURDIR)

.PHONY: all build test run bench pictures install package deps-run deps-test deps-bench \
  deps-package configure clean format

all: build

deps-run:
	@tools/ensure-deps.sh run
deps-test:
	@tools/ensure-deps.sh test
deps-bench:
	@tools/ensure-deps.sh bench
deps-package:
	@tools/ensure-deps.sh package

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

# Debian packages of the programs (dirpick) and of the library (dirpick-dev), made by CPack
# (cmake/DirpickPackage.cmake) in a release build of their own in PACKAGE_DIR, with the files
# under /usr. The compiler and linker flags are Debian's, from dpkg-buildflags with all its
# hardening: -O2 (as the benchmarked builds) instead of the release type's -O3, and no -g, as
# the binaries ship stripped. Prints the names of the .deb files it wrote there.
PACKAGE_DIR ?= build-package
package: deps-package
	@flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g \
	  dpkg-buildflags --get "$$1"; }; \
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DDIRPICK_BUILD_TESTS=OFF -DDIRPICK_BUILD_BENCH=OFF -DDIRPICK_BUILD_TOOLS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(flags CPPFLAGS) $$(flags CXXFLAGS)" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(flags LDFLAGS)" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PACKAGE_DIR) -j $(JOBS)
	@rm -f $(PACKAGE_DIR)/*.deb
	@cd $(PACKAGE_DIR) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
	@sed -n 's|^CPack: - package: \(.*\) generated\.$$|\1|p' $(PACKAGE_DIR)/cpack.log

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
