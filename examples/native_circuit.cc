#include <iostream>

#include "vorn/vorn.h"

int main() {
    vorn::Circuit bell(2, "bell");
    bell.h(0);
    bell.cx(0, 1);
    std::cout << "bell: " << bell.n_qubits() << " qubits, " << bell.dag().nodes.size() << " gates\n";
    return 0;
}
