// Uses an installed Vorn: builds a GHZ circuit, simulates it, samples and measures it, reads the
// same preparation back from OpenQASM text with a user gate definition, and prints both diagrams.
// Exits with 1 if any result is not the one the circuit must give.
#include <cmath>
#include <complex>
#include <cstddef>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "vorn/vorn.h"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::cerr << "FAILED: " << what << "\n";
        ++failures;
    }
}

bool near(std::complex<double> a, std::complex<double> b) { return std::abs(a - b) < 1e-12; }

// (|000> + |111>)/sqrt(2), whatever circuit made it.
void check_ghz(const vorn::State& state, const std::string& source) {
    const double r = 1.0 / std::sqrt(2.0);
    check(state.amplitudes.size() == 8, source + ": 8 amplitudes");
    for (std::size_t i = 0; i < state.amplitudes.size(); ++i) {
        const double expected = (i == 0 || i == 7) ? r : 0.0;
        check(near(state.amplitudes[i], expected), source + ": amplitude " + std::to_string(i));
    }
}

const char* const kGhzQasm = R"(OPENQASM 2.0;
include "qelib1.inc";
gate spread a, b { cx a, b; }
qreg q[3];
creg c[3];
h q[0];
spread q[0], q[1];
spread q[1], q[2];
measure q[0] -> c[0];
measure q[1] -> c[1];
measure q[2] -> c[2];
)";

}  // namespace

int main() {
    vorn::Circuit ghz(3, "ghz");
    ghz.h(0);
    ghz.cx(0, 1);
    ghz.cx(1, 2);
    ghz.measure_all();
    std::cout << ghz.print();

    const vorn::State state = vorn::run(ghz);
    std::cout << state.print();
    check_ghz(state, "built circuit");
    check(vorn::chosen_method(ghz) == vorn::Method::Stabilizer, "a Clifford circuit runs on the tableau");
    check(std::abs(vorn::expval(ghz, "ZZI", vorn::Method::Auto) - 1.0) < 1e-12, "<ZZI> = 1");
    check(std::abs(vorn::expval(state, "XXX") - 1.0) < 1e-12, "<XXX> = 1");

    std::mt19937 engine(7);
    for (int shot = 0; shot < 16; ++shot) {
        const std::vector<int> bits = vorn::sample(ghz, engine, vorn::Method::StateVector);
        check(bits.size() == 3 && bits[0] == bits[1] && bits[1] == bits[2], "a shot has three equal bits");
    }

    const vorn::Circuit parsed = vorn::from_qasm(kGhzQasm);
    std::cout << "\nread from OpenQASM:\n" << parsed.print();
    check_ghz(vorn::run(parsed), "OpenQASM circuit");
    check(parsed.n_clbits() == 3, "the OpenQASM circuit measures three bits");

    if (failures != 0) return 1;
    std::cout << "\nconsumer: all checks passed\n";
    return 0;
}
