#include "circuit/standard_definitions.h"

#include <utility>

namespace vorn::internal {
namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "q" + std::to_string(index).
std::string qubit_name(std::size_t index) {
    std::string text = "q";
    text += std::to_string(index);
    return text;
}

// The product x_0 x_1 ... x_{k-1} of k bits is a signed sum of the parities of all non-empty
// subsets, each weighted 1/2^(k-1); a phase lambda on the all-ones state is therefore one u1 per
// subset on the subset's parity, gathered on its last qubit by cx and ungathered after. Every step
// is a phase or a permutation, so the product is exact.
std::vector<std::string> all_ones_phase(std::size_t k, std::size_t pi_over) {
    std::vector<std::string> body;
    const std::size_t denominator = pi_over << (k - 1);
    for (std::size_t subset = 1; subset < (std::size_t{1} << k); ++subset) {
        std::vector<std::size_t> members;
        for (std::size_t q = 0; q < k; ++q)
            if ((subset >> q) & 1) members.push_back(q);
        const std::size_t last = members.back();
        const std::string target = qubit_name(last);
        for (std::size_t i = 0; i + 1 < members.size(); ++i)
            body.push_back("cx " + qubit_name(members[i]) + "," + target);
        const char* sign = members.size() % 2 == 1 ? "" : "-";
        body.push_back(std::string("u1(") + sign + "pi/" + std::to_string(denominator) + ") " + target);
        for (std::size_t i = members.size() - 1; i-- > 0;)
            body.push_back("cx " + qubit_name(members[i]) + "," + target);
    }
    return body;
}

}  // namespace

// h z h is x and h s h is sx exactly.
std::vector<std::string> controlled_by_phase(std::size_t k, std::size_t pi_over) {
    const std::string target = qubit_name(k - 1);
    std::vector<std::string> body{"h " + target};
    for (std::string& line : all_ones_phase(k, pi_over)) body.push_back(std::move(line));
    body.push_back("h " + target);
    return body;
}

}  // namespace vorn::internal
