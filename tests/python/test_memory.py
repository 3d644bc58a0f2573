"""A state that cannot fit in memory raises MemoryError with the sizes, before anything is built; what
counts as memory includes the process's own address-space limit."""

import struct
import subprocess
import sys
import textwrap

import pytest

import vorn


def _wide(n):
    c = vorn.Circuit(n)
    c.h(0)
    c.t(0)
    c.probe("p")
    c.measure(0, 0)
    return c


@pytest.mark.parametrize(
    "call",
    [
        lambda c: vorn.run(c),
        lambda c: vorn.run_with_probes(c),
        lambda c: vorn.sample(c, seed=1),
        lambda c: vorn.expval(c, "Z" * c.n_qubits),
        lambda c: vorn.simulate(c),
        lambda c: vorn.counts(c, 10),
    ],
    ids=["run", "run_with_probes", "sample", "expval", "simulate", "counts"],
)
def test_a_state_that_cannot_fit_raises_memory_error_naming_the_sizes(call):
    with pytest.raises(MemoryError) as raised:
        call(_wide(40))
    message = str(raised.value)
    assert message.startswith("vorn: a state of 40 qubits needs 17592186044416 bytes, but only ")
    assert message.endswith(" bytes of memory are available")


def test_sizes_past_a_vector_keep_the_length_error():
    with pytest.raises(ValueError, match=r"^cannot create std::vector larger than max_size\(\)$"):
        vorn.run(vorn.Circuit(59))


# A child whose address-space limit (RLIMIT_AS) leaves 1 GiB beyond what it has mapped, on a machine
# whose free memory alone would let these states through: the check counts the limit too, so each
# call raises the sized MemoryError rather than a bare std::bad_alloc, and the process goes on.
_ADDRESS_SPACE_LIMIT = textwrap.dedent(
    """
    import resource, sys, vorn

    def probed(n, probes):
        c = vorn.Circuit(n)
        for k in range(probes):
            c.rx(k % n, 0.1 * (k + 1))
            c.probe()
        return c

    calls = {
        "run": lambda: vorn.run(vorn.Circuit(27)),
        "run_with_probes": lambda: vorn.run_with_probes(probed(24, 8)),
        "simulate": lambda: vorn.simulate(probed(27, 1), method="statevector"),
    }
    mapped = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (mapped + 2**30, resource.RLIM_INFINITY))
    try:
        calls[sys.argv[1]]()
        print("no error")
    except MemoryError as error:
        print(error)
    print(vorn.sample(probed(3, 2), seed=1, method="statevector"))
    """
)


@pytest.mark.parametrize(
    "call, qubits",
    [("run", 27), ("run_with_probes", 24), ("simulate", 27)],
)
def test_the_address_space_limit_is_counted(call, qubits):
    result = subprocess.run(
        [sys.executable, "-c", _ADDRESS_SPACE_LIMIT, call], capture_output=True, text=True, timeout=120
    )
    assert result.returncode == 0, result.stderr
    error, after = result.stdout.splitlines()
    needed = 16 << qubits
    assert error.startswith(f"vorn: a state of {qubits} qubits needs {needed} bytes, but only "), error
    assert error.endswith(" bytes of memory are available")
    assert int(error.split()[-6]) <= 2**30
    assert after == "[]"


def _tls_segment_size(path):
    """The memory size of the PT_TLS segment of a 64-bit little-endian ELF file (0 when it has none)."""
    with open(path, "rb") as f:
        header = f.read(64)
        assert header[:4] == b"\x7fELF" and header[4] == 2 and header[5] == 1
        (phoff,) = struct.unpack_from("<Q", header, 0x20)
        phentsize, phnum = struct.unpack_from("<HH", header, 0x36)
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    for i in range(phnum):
        (kind,) = struct.unpack_from("<I", table, i * phentsize)
        if kind == 7:  # PT_TLS
            (memsz,) = struct.unpack_from("<Q", table, i * phentsize + 0x28)
            return memsz
    return 0


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads the module's ELF headers")
def test_a_threads_first_call_needs_only_a_small_thread_local_block():
    # The C library allocates a loaded module's thread-local block on a thread's first touch and ends
    # the process when it cannot ("cannot allocate memory for thread-local data"). So the module keeps
    # it to a few pointers (the binding library's own); the default random engines, 5 KB each, are
    # made on the heap, where a failure is a MemoryError.
    import _vornpy

    assert _tls_segment_size(_vornpy.__file__) <= 64
