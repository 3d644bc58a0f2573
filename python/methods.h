#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/method_table.h"
#include "vorn/simulation.h"

namespace vorn::python {

// The method names a call accepts, as its error lists them: "'a', 'b', or 'c'".
inline std::string method_choices(bool every_call) {
    std::vector<std::string_view> texts;
    for (const MethodName& name : method_names())
        if (name.in_every_call || !every_call) texts.push_back(name.text);
    std::string list;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) list += i + 1 == texts.size() ? ", or " : ", ";
        list += '\'';
        list += texts[i];
        list += '\'';
    }
    return list;
}

// Every row of the method table is accepted by its text, the ones method_names leaves out (frames)
// included; the refusal lists method_names' texts.
inline Method parse_method_text(const std::string& text, bool every_call) {
    for (const internal::MethodRow& row : internal::method_rows())
        if ((row.in_every_call || !every_call) && row.text == text) return row.method;
    throw std::invalid_argument("method must be " + method_choices(every_call));
}

// Called first thing in every function that takes a method, so a bad name never starts a simulation.
inline Method parse_method(const std::string& text) { return parse_method_text(text, true); }

// The `fusion` keyword: "exact" (the default) or "wide". Checked with the method, before any
// simulation starts.
inline RunOptions parse_fusion(const std::string& text) {
    RunOptions options;
    if (text == "exact") {
        options.fusion = Fusion::Exact;
    } else if (text == "wide") {
        options.fusion = Fusion::Wide;
    } else {
        throw std::invalid_argument("fusion must be 'exact' or 'wide'");
    }
    return options;
}

// The `precision` keyword: "double" (the default) or "single", set on options the fusion keyword
// made. Checked with the method, before any simulation starts.
inline RunOptions with_precision(RunOptions options, const std::string& text) {
    if (text == "double") {
        options.precision = Precision::Double;
    } else if (text == "single") {
        options.precision = Precision::Single;
    } else {
        throw std::invalid_argument("precision must be 'double' or 'single'");
    }
    return options;
}

// The text form of a precision, as the `precision` keyword spells it (State.precision and
// CompiledCircuit.precision read it here).
inline const char* precision_text(Precision precision) {
    return precision == Precision::Single ? "single" : "double";
}

// For the calls that also take the methods added after the first three (simulate, counts, ...).
inline Method parse_any_method(const std::string& text) { return parse_method_text(text, false); }

}  // namespace vorn::python
