# Entry points for people and CI. Each target installs the system packages it needs first.
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs for under make fuzz.
FUZZ_SECONDS ?= 60

.PHONY: demo test dist deps host host-asan windows bench bench-wine fuzz fuzz-build clean

demo: deps windows
	./demo/run-demo.sh

test: deps host host-asan windows
	ctest --test-dir build/host --output-on-failure -j $(JOBS) -L host
	ctest --test-dir build/host-asan --output-on-failure -j $(JOBS) -L host
	ctest --test-dir build/windows --output-on-failure -L wine

# dist/Linemender-<version>.zip; with SIGN_CERT=cert.pem SIGN_KEY=key.pem the binaries are signed.
# The build's own make must not get SIGN_* back from the command line (MAKEFLAGS) as given: the
# paths are made absolute here, since the bundle is written from the build folder.
dist: deps windows
	env -u MAKEFLAGS -u MFLAGS \
	  SIGN_CERT="$(if $(SIGN_CERT),$(abspath $(SIGN_CERT)))" SIGN_KEY="$(if $(SIGN_KEY),$(abspath $(SIGN_KEY)))" \
	  cmake --build --preset windows --target dist

deps:
	./scripts/install-deps.sh

host:
	cmake --preset host
	cmake --build --preset host -j $(JOBS)

host-asan:
	cmake --preset host-asan
	cmake --build --preset host-asan -j $(JOBS)

windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# The engine against std::wregex, then the whole job against sed and cp -r, then one big file.
bench: deps host
	./build/host/bench/linemender_bench
	./build/host/bench/linemender_job_bench
	./build/host/bench/linemender_job_bench --big 100
	./build/host/bench/linemender_immediate_bench

# Every fuzz target for FUZZ_SECONDS, after replaying each one's committed corpus.
fuzz: deps fuzz-build
	ctest --test-dir build/fuzz --output-on-failure -j $(JOBS) -L fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run.sh

fuzz-build:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# The real DLL in real installations under Wine, against the bare package and the installer's own
# IniFile table, then big files in the 32-bit DLL.
bench-wine: deps windows host
	./bench/wine-bench.sh --big 100,300

clean:
	rm -rf build dist
