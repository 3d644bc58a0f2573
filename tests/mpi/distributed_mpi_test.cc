#include <gtest/gtest.h>
#include <mpi.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "distributed_test_support.h"
#include "vorn/mpi.h"

// The split state over MPI, run under mpirun: each process checks its own slice, its shots and its
// expectation values against the single-process run it makes itself, to the last bit. With a
// process count that does not split a state (3), every process must see the same refusal.
namespace vorn {
namespace {

using distributed_testing::expect_same_as_whole;
using distributed_testing::random_circuit;
using distributed_testing::read_out;
using distributed_testing::read_out_whole;

bool splits(int processes) { return processes > 0 && (processes & (processes - 1)) == 0; }

TEST(DistributedOverMpi, SameBitsAsOneProcess) {
    MpiCommunicator comm(MPI_COMM_WORLD);
    if (!splits(comm.size())) GTEST_SKIP() << "a count that does not split the state";
    const std::size_t top = comm.size() == 1 ? 1 : static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(comm.size())));
    struct Case {
        std::uint32_t seed;
        std::size_t n;
        std::size_t gates;
    };
    // The first splits for real (2^16 amplitudes or more per process); the second is computed whole
    // on every process.
    const Case cases[] = {{1, 16 + top, 50}, {2, 7, 30}};
    const RunOptions options[] = {{Fusion::Exact, 0}, {Fusion::Wide, 0}, {Fusion::Wide, 6}};
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        const Circuit circuit = random_circuit(c.n, top, c.gates, rng);
        for (const RunOptions& o : options) {
            SCOPED_TRACE("seed " + std::to_string(c.seed) + ", block width " + std::to_string(o.block_qubits));
            const distributed_testing::ProcessView whole = read_out_whole(circuit, o, 5, 200);
            const distributed_testing::ProcessView view = read_out(circuit, comm, o, 5, 200);
            expect_same_as_whole(view, whole, comm.rank(), comm.size());
            if (comm.rank() == comm.size() - 1)
                statevector_testing::expect_same_bits(view.gathered.amplitudes, whole.gathered.amplitudes);
        }
    }
}

// The pass after a swap run block by block as the exchange's chunks arrive over MPI's nonblocking
// calls, with chunks of 2^12 amplitudes: the slice's bits, shots and expectation values still those
// of one process.
TEST(DistributedOverMpi, PassesRunAsTheChunksArriveKeepTheBits) {
    MpiCommunicator comm(MPI_COMM_WORLD);
    if (!splits(comm.size()) || comm.size() == 1) GTEST_SKIP() << "no partner to exchange with";
    const std::size_t top = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(comm.size())));
    std::mt19937 rng(31);
    const Circuit circuit = random_circuit(16 + top, top, 60, rng);
    const RunOptions options{Fusion::Exact, 0};
    const distributed_testing::ProcessView whole = read_out_whole(circuit, options, 5, 200);
    const distributed_testing::ProcessView view = read_out(circuit, comm, options, 5, 200, (std::size_t{1} << 12) * 16);
    expect_same_as_whole(view, whole, comm.rank(), comm.size());
    EXPECT_GT(view.stats.overlapped_exchanges, 0u);
}

// The exchanges' nonblocking messages, many chunks and two in flight, move every amplitude where
// the swap puts it.
TEST(DistributedOverMpi, ExchangesMoveEveryAmplitudeWhereTheSwapPutsIt) {
    MpiCommunicator comm(MPI_COMM_WORLD);
    if (!splits(comm.size()) || comm.size() == 1) GTEST_SKIP() << "no partner to exchange with";
    for (const distributed_testing::ExchangeCase& c : distributed_testing::exchange_cases(comm.size()))
        distributed_testing::expect_exchanged(c, distributed_testing::exchanged_slice(c, comm), comm.rank());
}

TEST(DistributedOverMpi, RefusesACountThatDoesNotSplitTheState) {
    MpiCommunicator comm(MPI_COMM_WORLD);
    if (splits(comm.size())) GTEST_SKIP() << "a count that splits the state";
    Circuit circuit(10, "c");
    circuit.h(9);
    try {
        run_distributed(circuit, comm);
        FAIL() << "no refusal";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "vorn: a state of 10 qubits splits over a power of two of at most 512 "
                                         "processes, not over " + std::to_string(comm.size()));
    }
}

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // Every process reports; the test fails when any of them failed.
    int any = failed;
    MPI_Allreduce(&failed, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    MPI_Finalize();
    return any;
}
