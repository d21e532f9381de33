# make run [PDF="a.pdf b.pdf"]   set up, build and start Leafwend
# make test                      set up, build and run every test
# make build                     build only; the executable is build/leafwend
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

.PHONY: setup build page host run test unit e2e bench clean

setup:
	@bash scripts/setup.sh

page:
	npm run --silent build

host: page
	cmake -S . -B build -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	cmake --build build -j $(JOBS)

build: host

run: setup build
	./build/leafwend $(PDF)

test: setup build
	bash scripts/test.sh

bench: setup build
	bash scripts/bench.sh

clean:
	rm -rf build dist
