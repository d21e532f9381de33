# make run [PDF="a.pdf b.pdf"]   set up, build and start Leafwend
# make test                      set up, build and run every test
# make build                     build only; the executable is build/leafwend
# make package                   build the .deb (build/package/leafwend_VERSION_ARCH.deb)
# make sanitize                  host unit tests under ASan + UBSan (also part of make test)
# make fuzz [FUZZ_SECONDS=30]    build the fuzz targets with clang, run each a while
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

.PHONY: setup build page host run test bench package clean npm-packages sanitize fuzz

setup:
	@bash scripts/setup.sh

# A fresh clone has no node_modules: install the page's packages from the lock
# file (the same check as scripts/setup.sh), or say plainly what is missing.
npm-packages:
	@command -v npm >/dev/null 2>&1 || { echo "npm is not installed: run 'make setup' first" >&2; exit 1; }
	@cmp -s package-lock.json node_modules/.leafwend-lock 2>/dev/null || \
		{ npm ci --no-audit --no-fund && cp package-lock.json node_modules/.leafwend-lock; }

# The page is built again only when one of its inputs changed.
PAGE_INPUTS := $(shell find page tools/page-build tools/vite-pdfjs-resources.ts -type f 2>/dev/null) \
	vite.config.ts tsconfig.json package-lock.json product.json
PAGE_STAMP := build/page.stamp

page: npm-packages
	@[ -f dist/index.html ] || rm -f $(PAGE_STAMP)
	@$(MAKE) --no-print-directory $(PAGE_STAMP)

$(PAGE_STAMP): $(PAGE_INPUTS)
	npm run --silent build
	@mkdir -p build && touch $@

host: page
	cmake -S . -B build -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	cmake --build build -j $(JOBS)

build: host

run: setup build
	./build/leafwend $(PDF)

test: setup build
	bash scripts/test.sh

sanitize: setup build
	bash scripts/sanitize.sh

fuzz:
	@bash scripts/setup.sh --fuzz
	bash scripts/fuzz.sh

bench: setup build
	bash scripts/bench.sh

package: setup build
	cmake --build build --target package

clean:
	rm -rf build build-asan build-fuzz dist
