# Tarvisk: `make demo` prints the bundled chart, `make test` builds and runs every test.
BUILD ?= build/release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all configure build test demo deps clean

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The demo needs the program only: the tests are built by `make test`.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target tarvisk
	./tools/demo.sh $(BUILD)

clean:
	rm -rf build out
