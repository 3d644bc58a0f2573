"""Pickling and copying of circuits and states: everything a circuit holds survives, damaged or newer
payloads are refused with a clear error, and circuits travel to worker processes."""

import copy
import multiprocessing
import pickle
import struct

import numpy as np
import pytest
from bounded_helpers import REPORT, run_bounded

import vorn


def describe(circuit):
    """Everything a circuit holds, recursively, with angles as their exact bits."""
    records = []
    for op in circuit:
        records.append(
            (
                op.kind,
                op.qubits,
                tuple(struct.pack("<d", p) for p in op.params),
                op.label,
                op.clbit,
                describe(op.sub) if op.sub is not None else None,
            )
        )
    return circuit.n_qubits, circuit.n_clbits, circuit.name, records


def state_bits(circuit):
    return np.asarray(vorn.run(circuit)).tobytes()


def probe_bits(circuit):
    run = vorn.run_with_probes(circuit)
    return [(label, np.asarray(s).tobytes()) for label, s in run.probes]


def random_circuit(circuits, seed, n=4):
    ops = circuits.random_program(circuits.rng(seed), n, circuits.UNITARY_KINDS, max_ops=40)
    return circuits.build(ops, n, name=f"random{seed}")


def nested_blocks():
    inner = vorn.Circuit(2, "inner")
    inner.crz(0, 1, 0.1 + 2**-40)
    inner.measure(1, 6)  # a block's measurement keeps its own classical bit
    inner.probe("in")
    middle = vorn.Circuit(3, "middle")
    middle.append(inner, [2, 0], "")
    middle.barrier([1], "fence")
    middle.append(inner, [0, 1], "again")
    outer = vorn.Circuit(4, "outer ψ")
    outer.u(3, 1e-300, -0.0, float.fromhex("0x1.921fb54442d18p+1"))
    outer.append(middle, [3, 1, 0], "mid")
    outer.append(vorn.Circuit(0), [], "")
    outer.measure(2, 9)
    outer.probe()
    return outer


COPIES = {
    "pickle": lambda c: pickle.loads(pickle.dumps(c)),
    "pickle protocol 2": lambda c: pickle.loads(pickle.dumps(c, protocol=2)),
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
}


@pytest.mark.parametrize("how", COPIES)
@pytest.mark.parametrize("seed", range(8))
def test_random_circuits_round_trip(circuits, how, seed):
    original = random_circuit(circuits, seed)
    again = COPIES[how](original)
    assert type(again) is vorn.Circuit and again is not original
    assert describe(again) == describe(original)
    assert again.print() == original.print()
    assert vorn.to_qasm(again) == vorn.to_qasm(original)
    assert state_bits(again) == state_bits(original)
    assert probe_bits(again) == probe_bits(original)


@pytest.mark.parametrize("how", COPIES)
def test_nested_blocks_names_and_classical_bits_round_trip(how):
    original = nested_blocks()
    again = COPIES[how](original)
    assert describe(again) == describe(original)
    assert again.n_clbits == 10 and again.name == "outer ψ"
    assert again.print() == original.print()
    assert vorn.to_qasm(again) == vorn.to_qasm(original)
    assert state_bits(again) == state_bits(original)
    assert probe_bits(again) == probe_bits(original)
    assert describe(again.decompose()) == describe(original.decompose())


@pytest.mark.parametrize("how", COPIES)
def test_copies_are_independent(how):
    original = nested_blocks()
    before = describe(original)
    again = COPIES[how](original)
    again.h(0)
    again.measure(0, 20)
    assert describe(original) == before


def test_shared_sub_circuits_stay_small():
    # Each level appends the previous one twice: 2^30 gates when expanded, 30 levels when shared.
    c = vorn.Circuit(1)
    c.h(0)
    for level in range(30):
        doubled = vorn.Circuit(1, f"level{level}")
        doubled.append(c, [0], "")
        doubled.append(c, [0], "")
        c = doubled
    payload = pickle.dumps(c)
    assert len(payload) < 10_000
    again = pickle.loads(payload)
    assert again.print() == c.print()
    assert pickle.dumps(again) == payload


def test_payload_is_bytes_with_a_header():
    state = vorn.Circuit(1).__getstate__()
    assert isinstance(state, bytes) and state.startswith(b"VORNCIRC")


# --- refusals --------------------------------------------------------------------------------------

HEADER = 8 + 4 + 4 + 8  # magic, version, kinds known to the writer, checksum


def fnv1a(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def reseal(payload, version=None, writer_kinds=None):
    """The payload with header fields replaced and the checksum recomputed."""
    body = payload[HEADER:]
    old_version, old_kinds = struct.unpack_from("<II", payload, 8)
    return (
        b"VORNCIRC"
        + struct.pack("<II", version or old_version, writer_kinds or old_kinds)
        + struct.pack("<Q", fnv1a(body))
        + body
    )


def one_h():
    c = vorn.Circuit(1)
    c.h(0)
    return c.__getstate__()


def with_kind(kind, writer_kinds):
    # Body of one_h(): circuit count, n_qubits, n_clbits, flags, name length, record count, the kind.
    payload = bytearray(one_h())
    struct.pack_into("<I", payload, HEADER + 5 * 8 + 4, kind)
    return reseal(bytes(payload), writer_kinds=writer_kinds)


def flipped(payload, position):
    data = bytearray(payload)
    data[position] ^= 0x10
    return bytes(data)


def huge_record_count():
    payload = bytearray(one_h())
    struct.pack_into("<Q", payload, HEADER + 4 * 8 + 4, 2**40)
    return reseal(bytes(payload))


def unsealed_wide_qubit():
    payload = bytearray(one_h())
    struct.pack_into("<Q", payload, HEADER + 5 * 8 + 4 + 4 + 8, 5)  # the h's qubit: 5 of 1
    return reseal(bytes(payload))


@pytest.mark.parametrize(
    "payload, error, message",
    [
        (b"", ValueError, "vorn: these bytes do not hold a circuit (they lack its header)"),
        (b"VORNSTATE and more", ValueError, "lack its header"),
        (one_h()[: HEADER - 3], ValueError, "vorn: the circuit bytes are damaged: they end early"),
        (one_h()[:-1], ValueError, "vorn: the circuit bytes are damaged: the checksum does not match"),
        (flipped(one_h(), HEADER + 9), ValueError, "the checksum does not match"),
        (one_h() + b"\0", ValueError, "the checksum does not match"),
        (
            reseal(one_h() + b"\0"),
            ValueError,
            "vorn: the circuit bytes are damaged: bytes follow the circuit",
        ),
        (reseal(one_h()[:-1]), ValueError, "vorn: the circuit bytes are damaged: they end early"),
        (
            huge_record_count(),
            ValueError,
            "vorn: the circuit bytes are damaged: a count exceeds the bytes left",
        ),
        (
            reseal(one_h(), version=2),
            ValueError,
            "vorn: the circuit was saved in format version 2, but this Vorn reads versions 1 to 1",
        ),
        (
            with_kind(1000, writer_kinds=1001),
            ValueError,
            "vorn: the circuit holds gate kind 1000, written by a newer Vorn; this one knows kinds 0 to",
        ),
        (
            unsealed_wide_qubit(),
            ValueError,
            "vorn: the circuit bytes are damaged: qubit index 5 is out of range for a 1-qubit circuit",
        ),
        ((1, b"VORNCIRC"), TypeError, "cannot unpickle a Circuit from a tuple"),
    ],
)
def test_bad_payloads_are_refused(payload, error, message):
    fresh = vorn.Circuit.__new__(vorn.Circuit)
    with pytest.raises(error) as raised:
        fresh.__setstate__(payload)
    assert message in str(raised.value)


def test_a_kind_the_writer_did_not_know_either_round_trips():
    # Only a native caller can store such a record; it stays as it is, like any unknown record.
    payload = with_kind(2000, writer_kinds=1999)
    c = vorn.Circuit.__new__(vorn.Circuit)
    c.__setstate__(payload)
    assert c[0].kind == "unknown"
    assert c.__getstate__()[HEADER:] == payload[HEADER:]  # the header names this build's kinds


def test_every_truncation_and_byte_flip_is_refused_or_harmless():
    payload = nested_blocks().__getstate__()
    for end in range(len(payload)):
        with pytest.raises(ValueError):
            vorn.Circuit.__new__(vorn.Circuit).__setstate__(payload[:end])
    for position in range(len(payload)):
        c = vorn.Circuit.__new__(vorn.Circuit)
        try:
            c.__setstate__(flipped(payload, position))
        except ValueError:
            continue
        # Only the header's count of known kinds is free to change.
        assert 12 <= position < 16 and c.print() == nested_blocks().print()


# --- states ------------------------------------------------------------------------------------


def some_state():
    c = vorn.Circuit(5)
    for q in range(5):
        c.u(q, 0.3 * q, -0.0, 1 / 3)
    c.ccx(0, 2, 4)
    return vorn.run(c)


@pytest.mark.parametrize("how", COPIES)
def test_states_round_trip_bit_for_bit(how):
    state = some_state()
    again = COPIES[how](state)
    assert type(again) is vorn.State and again is not state
    assert np.asarray(again).tobytes() == np.asarray(state).tobytes()
    assert not np.shares_memory(np.asarray(again), np.asarray(state))


def test_probe_captures_copy_out_of_their_run():
    c = vorn.Circuit(2)
    c.h(0)
    c.probe("p")
    run = vorn.run_with_probes(c)
    captured = copy.copy(run.probes[0][1])
    del run
    assert np.asarray(pickle.loads(pickle.dumps(captured))).tobytes() == np.asarray(captured).tobytes()


@pytest.mark.parametrize(
    "payload, error, message",
    [
        (
            (2, b"\0" * 16),
            ValueError,
            "cannot unpickle a State saved in format version 2; this Vorn reads version 1",
        ),
        ((1, b"\0" * 48), ValueError, "48 bytes are not a power-of-two number of complex128 amplitudes"),
        ((1, b"\0" * 17), ValueError, "17 bytes are not"),
        ((1, b""), ValueError, "0 bytes are not"),
        ((1,), ValueError, "expected (format version, amplitude bytes)"),
        (b"\0" * 16, ValueError, "expected (format version, amplitude bytes)"),
        ((1, "text"), TypeError, "cannot unpickle a State from a str"),
    ],
)
def test_bad_state_payloads_are_refused(payload, error, message):
    with pytest.raises(error) as raised:
        vorn.State.__new__(vorn.State).__setstate__(payload)
    assert message in str(raised.value)


@pytest.mark.parametrize("version", [2**63, 2**64, -(2**63) - 1, 10**30, False])
def test_state_payloads_of_any_version_number_get_the_version_message(version):
    with pytest.raises(ValueError) as raised:
        vorn.State.__new__(vorn.State).__setstate__((version, b"\0" * 16))
    assert str(raised.value) == (
        f"cannot unpickle a State saved in format version {int(version)}; this Vorn reads version 1"
    )


# --- worker processes ------------------------------------------------------------------------------


def remote_results(circuit):
    """Runs in a worker: what the tests compare, computed from the circuit the worker received."""
    return circuit.print(), vorn.to_qasm(circuit), state_bits(circuit), circuit


def test_circuits_run_in_a_process_pool(circuits):
    jobs = [random_circuit(circuits, seed, n=5) for seed in range(6)] + [nested_blocks()]
    # A fresh interpreter per worker: the circuits arrive by pickle, not by a forked memory image.
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        results = pool.map(remote_results, jobs)
    for circuit, (diagram, qasm, state, returned) in zip(jobs, results):
        assert diagram == circuit.print()
        assert qasm == vorn.to_qasm(circuit)
        assert state == state_bits(circuit)
        assert describe(returned) == describe(circuit)


def test_dynamic_circuits_round_trip():
    # Reset, a conditioned gate and the reading of measurements where they stand all survive.
    c = vorn.Circuit(2, "dyn")
    c.h(0)
    c.measure(0, 0)
    c.reset(0)
    flip = vorn.Circuit(1)
    flip.x(0)
    c.conditioned([0], 1, flip, [1])
    c.measure(1, 1)
    c.measurements_collapse = True
    again = pickle.loads(pickle.dumps(c))
    assert describe(again) == describe(c)
    assert again.measurements_collapse
    assert again.print() == c.print()
    assert vorn.counts(again, 200, seed=3) == vorn.counts(c, 200, seed=3)


# --- payloads that no builder makes -----------------------------------------------------------------
# A payload may come from anywhere: it loads only into a circuit that the builders could have made,
# and asks for no more memory than its own length justifies.

H, CX, RX, U, MEASURE, BARRIER, BLOCK, PROBE, RESET, CONDITIONED, NOISE, READOUT = (
    0,
    13,
    8,
    11,
    24,
    25,
    26,
    27,
    40,
    41,
    42,
    43,
)


def rec(kind, qubits=(), params=(), label=b"", clbit=0, sub=0):
    """One record; `sub` is 0 or one more than the index of an earlier circuit of the payload."""
    out = struct.pack("<IQ", kind, len(qubits)) + b"".join(struct.pack("<Q", q) for q in qubits)
    out += struct.pack("<Q", len(params)) + b"".join(struct.pack("<d", p) for p in params)
    return out + struct.pack("<Q", len(label)) + label + struct.pack("<QQ", clbit, sub)


def circ(n_qubits, records=(), n_clbits=0, name=b""):
    head = struct.pack("<QQIQ", n_qubits, n_clbits, 0, len(name)) + name + struct.pack("<Q", len(records))
    return head + b"".join(records)


def payload(*circuits):
    """A sealed payload of the circuits, the last one the circuit itself."""
    body = struct.pack("<Q", len(circuits)) + b"".join(circuits)
    kinds = struct.unpack_from("<I", one_h(), 12)[0]
    return b"VORNCIRC" + struct.pack("<IIQ", 1, kinds, fnv1a(body)) + body


def load(data):
    c = vorn.Circuit.__new__(vorn.Circuit)
    c.__setstate__(data)
    return c


X_GATE = circ(1, [rec(1, (0,))])
UNBUILT = "vorn: the circuit bytes hold what no builder makes: "

UNBUILT_PAYLOADS = {
    "h on three qubits": (payload(circ(3, [rec(H, (0, 1, 2))])), "h on 3 qubits (h acts on 1)"),
    "cx on one qubit": (payload(circ(2, [rec(CX, (0,))])), "cx on 1 qubit (cx acts on 2)"),
    "rx without its angle": (payload(circ(1, [rec(RX, (0,))])), "rx with 0 angles (rx takes 1)"),
    "u with four angles": (payload(circ(1, [rec(U, (0,), (1, 2, 3, 4))])), "u with 4 angles (u takes 3)"),
    "a labelled h": (payload(circ(1, [rec(H, (0,), label=b"x")])), "h with a label"),
    "h writing a bit": (payload(circ(1, [rec(H, (0,), clbit=5)])), "h with classical bit 5"),
    "h holding a circuit": (payload(X_GATE, circ(1, [rec(H, (0,), sub=1)])), "h with a sub-circuit"),
    "reset on two qubits": (payload(circ(2, [rec(RESET, (0, 1))])), "reset on 2 qubits (reset acts on 1)"),
    "block without its circuit": (
        payload(circ(1, [rec(BLOCK, (0,), label=b"b")])),
        "block without a sub-circuit",
    ),
    "block wider than its circuit": (
        payload(X_GATE, circ(2, [rec(BLOCK, (1, 0), label=b"b", sub=1)])),
        "block on 2 qubits with a 1-qubit sub-circuit",
    ),
    "block narrower than its circuit": (
        payload(circ(2, [rec(CX, (0, 1))]), circ(2, [rec(BLOCK, (1,), label=b"b", sub=1)])),
        "block on 1 qubit with a 2-qubit sub-circuit",
    ),
    "measure past the register": (
        payload(circ(1, [rec(MEASURE, (0,), clbit=3)], n_clbits=2)),
        "measure into classical bit 3 of a 2-bit register",
    ),
    "a name that is not UTF-8": (payload(circ(1, name=b"x\xff")), "a circuit name that is not UTF-8"),
    "a cut-off barrier label": (
        payload(circ(1, [rec(BARRIER, (0,), label=b"\xcf")])),
        "barrier with a label that is not UTF-8",
    ),
    "a surrogate in a probe label": (
        payload(circ(1, [rec(PROBE, (0,), label=b"\xed\xa0\x80")])),
        "probe with a label that is not UTF-8",
    ),
    "an overlong block label": (
        payload(X_GATE, circ(1, [rec(BLOCK, (0,), label=b"\xc0\xaf", sub=1)])),
        "block with a label that is not UTF-8",
    ),
    "a condition its bits cannot hold": (
        payload(X_GATE, circ(1, [rec(CONDITIONED, (0,), (2.0, 0.0), sub=1)], n_clbits=1)),
        "conditioned with a condition that no builder writes",
    ),
    "a condition without its operation": (
        payload(circ(1, [rec(CONDITIONED, (0,), (1.0, 0.0))], n_clbits=1)),
        "conditioned without an operation",
    ),
    "a probability of 5": (
        payload(circ(1, [rec(NOISE, (0,), (1.0, 1.0, 5.0))])),  # bit flip
        "noise with parameters that hold no channel",
    ),
    "a one-qubit channel on two qubits": (
        payload(circ(2, [rec(NOISE, (0, 1), (1.0, 1.0, 0.1))])),
        "noise on 2 qubits with a 1-qubit channel",
    ),
    "a channel spelt differently": (
        payload(circ(1, [rec(NOISE, (0,), (-0.0, 1.0, 0.1))])),  # depolarizing, form written as -0
        "noise with parameters that Circuit::noise does not write",
    ),
    "a readout probability of 2": (
        payload(circ(1, [rec(READOUT, (0,), (2.0, 0.0))], n_clbits=1)),
        "readout_error with a probability outside [0, 1]",
    ),
    "a readout error on two qubits": (
        payload(circ(2, [rec(READOUT, (0, 1), (0.1, 0.1))], n_clbits=1)),
        "readout_error on 2 qubits (readout_error acts on 1)",
    ),
}


@pytest.mark.parametrize("case", UNBUILT_PAYLOADS)
def test_payloads_no_builder_makes_are_refused(case):
    data, detail = UNBUILT_PAYLOADS[case]
    with pytest.raises(ValueError) as raised:
        load(data)
    assert str(raised.value) == UNBUILT + detail


def test_sub_circuits_no_record_holds_are_refused():
    with pytest.raises(
        ValueError, match="^vorn: the circuit bytes are damaged: a sub-circuit is listed that no"
    ):
        load(payload(X_GATE, X_GATE))


def test_every_builder_path_loads_back():
    # Probes on some qubits (decompose), conditions of both forms, noise of every form, readout
    # errors and a register declared by text all come from builders, and load.
    inner = vorn.Circuit(2, "inner ψ")
    inner.cx(0, 1)
    inner.probe("p")
    inner.measure(1, 3)
    flip = vorn.Circuit(1)
    flip.x(0)
    c = vorn.Circuit(3, "every path")
    c.append(inner, [2, 0], "blk")
    c.h(1)
    c.measure(1, 0)
    c.conditioned([0], 1, flip, [2], "cond")
    wide = vorn.Circuit(3)
    wide.x(2)
    wide.measure(0, 1)
    c.conditioned([0], 0, wide)  # one record per statement of the operation
    c.reset(2)
    c.noise(vorn.Channel.depolarizing(0.1, 2), [0, 1])
    c.noise(vorn.Channel.kraus([np.eye(2) * np.sqrt(0.5), np.eye(2) * np.sqrt(0.5)]), 2)
    c.noise(vorn.Channel.pauli(0.1, 0.2, 0.3), 1)
    c.readout_error(vorn.ReadoutError(0.1, 0.2), 1, 0)
    model = vorn.NoiseModel()
    model.add_all_qubit_error(vorn.Channel.amplitude_damping(0.05), ["h"])
    model.add_all_qubit_readout_error(vorn.ReadoutError(0.01, 0.02))
    read = vorn.from_qasm(
        'OPENQASM 2.0;\ninclude "qelib1.inc";\nqreg q[1];\ncreg c[99999999];\nmeasure q[0] -> c[99999998];'
    )
    for circuit in (c, c.decompose(), vorn.with_noise(c, model), read):
        again = pickle.loads(pickle.dumps(circuit))
        assert describe(again) == describe(circuit)
        assert pickle.dumps(again) == pickle.dumps(circuit)


# A payload of a few dozen bytes asking for gigabytes: each runs in a child bounded in time and
# memory, where today's reading would allocate before it checks anything.
LOAD_IN_CHILD = (
    REPORT
    + """
import sys, vorn
c = vorn.Circuit.__new__(vorn.Circuit)
report(lambda: c.__setstate__(bytes.fromhex(sys.argv[1])))
"""
)

ALLOWANCE = 2**20


def test_a_short_payload_asking_for_a_huge_register_is_refused_before_allocating():
    data = payload(circ(10**8))
    assert len(data) < 80
    script = LOAD_IN_CHILD.replace("sys.argv[1]", repr(data.hex()))
    allowed = ALLOWANCE + len(data) // 8
    assert run_bounded(script, seconds=60, megabytes=1024) == (
        f"ValueError: vorn: the circuit bytes ask for 100000000 qubits, but {len(data)} bytes may hold "
        f"circuits of at most {allowed} qubits in all (1048576 that no record uses, and one for every 8 bytes)"
    )


def test_qubit_counts_past_any_allowance_are_refused_as_such():
    for n_qubits, asked in ((2**64 - 1, 2**64 - 1), (2**63, 2**63)):
        with pytest.raises(ValueError, match=f"^vorn: the circuit bytes ask for {asked} qubits, but"):
            load(payload(circ(n_qubits)))
    # The sum over the circuits saturates rather than wraps.
    with pytest.raises(ValueError, match=f"^vorn: the circuit bytes ask for {2**64 - 1} qubits, but"):
        load(payload(circ(1000), circ(2**64 - 1)))


def test_many_sub_circuits_share_one_allowance():
    # 64 sub-circuits of 2^20 idle qubits each: 1.5 GB of gate store from a payload of 3 kilobytes.
    subs = [circ(ALLOWANCE) for _ in range(64)]
    script = LOAD_IN_CHILD.replace("sys.argv[1]", repr(payload(*subs, circ(0)).hex()))
    assert run_bounded(script, seconds=60, megabytes=1024).startswith(
        "ValueError: vorn: the circuit bytes ask for 2097152 qubits, but"
    )


def test_qubits_that_records_use_are_not_idle():
    # A barrier over every qubit lists each in 8 bytes: far past the idle allowance, and loads.
    c = vorn.Circuit(ALLOWANCE + 4096)
    c.barrier()
    again = pickle.loads(pickle.dumps(c))
    assert again.n_qubits == ALLOWANCE + 4096 and len(again[0].qubits) == ALLOWANCE + 4096


@pytest.mark.parametrize("method", ["statevector", "stabilizer", "trajectory", "density_matrix"])
@pytest.mark.parametrize("how", [pickle.dumps, copy.copy, copy.deepcopy], ids=["pickle", "copy", "deepcopy"])
def test_simulations_say_to_pickle_the_circuit_instead(method, how):
    circuit = vorn.Circuit(2)
    circuit.h(0)
    circuit.cx(0, 1)
    circuit.measure_all()
    simulation = vorn.simulate(circuit, method=method)
    with pytest.raises(
        TypeError, match=r"^vorn: a Simulation cannot be pickled or copied: pickle the circuit"
    ):
        how(simulation)
    # What it says to do instead gives the same shots.
    again = vorn.simulate(pickle.loads(pickle.dumps(circuit)), method=method)
    assert again.counts(100, seed=5) == simulation.counts(100, seed=5)
