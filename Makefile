# The two commands of the README, `make run` and `make test`, and installing.
#
# build/ holds the programs alone (no test libraries, warnings not errors): `make build`,
# `make run`, `make install` and `make deb` share it. The test builds treat warnings as
# errors and keep folders of their own.
BUILD      ?= build
BUILD_TEST ?= build-test
BUILD_SAN  ?= build-asan
BUILD_FUZZ ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 20
PREFIX     ?= /usr/local
DESTDIR    ?=
CMAKE_GEN  := -G Ninja
CHECKED    := -DKD_WERROR=ON
CXX_SOURCES = find app screen data flows platform testing tools tests bench \
                -name '*.h' -o -name '*.cc'

.PHONY: all deps deps-test deps-deb build run install deb test test-plain test-asan fuzz \
        bench format format-check clean

all: build

deps:
	@tools/install-deps.sh run

deps-test:
	@tools/install-deps.sh test

deps-deb:
	@tools/install-deps.sh deb

build: deps
	@cmake $(CMAKE_GEN) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Starts Kardolin in demo/, made with a sample address book on the first run.
run: build
	@tools/run-demo.sh $(BUILD)

# Installs under $(PREFIX) (below $(DESTDIR) when given): the two programs, their manual
# pages and the README.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, written into $(BUILD)/.
deb: deps-deb build
	cd $(BUILD) && cpack -G DEB

test: deps-test fuzz test-plain test-asan

test-plain:
	cmake $(CMAKE_GEN) -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_TESTS=ON $(CHECKED) >/dev/null
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake $(CMAKE_GEN) -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DKD_TESTS=ON -DKD_SANITIZE=ON -DKD_BENCH=OFF $(CHECKED) >/dev/null
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Each fuzz target runs for a bounded time over its seed corpus.
fuzz:
	CXX=clang++ cmake $(CMAKE_GEN) -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_FUZZ=ON -DKD_TESTS=OFF $(CHECKED) >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets
	tools/run-fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

bench: deps-test
	cmake $(CMAKE_GEN) -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_TESTS=ON $(CHECKED) >/dev/null
	cmake --build $(BUILD_TEST) -j $(JOBS)
	tools/run-bench.sh $(BUILD_TEST)

format:
	$(CXX_SOURCES) | xargs clang-format -i

format-check: deps-test
	$(CXX_SOURCES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(BUILD_TEST) $(BUILD_SAN) $(BUILD_FUZZ)
