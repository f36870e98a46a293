// formc: turns a form definition into the C++ that builds the form.
//
//   formc DEFINITION.form HEADER.h OUTPUT.cpp
//
// A definition is a tree of objects, each with its properties:
//
//   object Draw2D: TDraw2D          the form: its name and class
//     Caption = "2D - Curves"       strings in double quotes (\" and \\ inside)
//     Font.Height = -10             integers; dotted paths reach into sub-objects
//     Align = alClient              names of constants, true and false
//     Font.Style = []               sets of constants
//     OnCreate = FormCreate         handlers: methods of the form
//     object Panel1: TPanel         a control, a child of the object around it
//     end
//   end
//
// Lines starting with # are comments. Syntax errors are reported here with the file and line;
// every statement of the output carries a #line directive, so that a misspelt class, control,
// property, constant or handler name fails the build at the line of the definition.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Failure {
    int line;
    std::string message;
};

struct Statement {
    int line;
    std::string code;
};

bool IsIdentifier(const std::string& text) {
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A C++ string literal with the same bytes; anything outside printable ASCII as an escape.
std::string CppString(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string ParseString(const std::string& text, int line) {
    std::string value;
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') {
            if (++i == text.size()) break;
            if (text[i] != '"' && text[i] != '\\')
                throw Failure{line, "unknown escape \\" + std::string(1, text[i]) +
                                        " in a string (only \\\" and \\\\ are known)"};
        }
        value += text[i];
    }
    if (i >= text.size()) throw Failure{line, "the string has no closing quote"};
    if (i + 1 != text.size()) throw Failure{line, "unexpected text after the string"};
    return value;
}

bool IsInteger(const std::string& text) {
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The C++ expression for a property's value.
std::string Value(const std::string& text, bool handler, const std::string& formClass, int line) {
    if (text.empty()) throw Failure{line, "the property has no value"};
    if (handler) {
        if (!IsIdentifier(text)) throw Failure{line, "a handler must be the name of a method"};
        return "Handler(this, &" + formClass + "::" + text + ")";
    }
    if (text[0] == '"') return CppString(ParseString(text, line));
    if (IsInteger(text)) return text;
    if (IsIdentifier(text)) return text;
    if (text.front() == '[') {
        if (text.back() != ']') throw Failure{line, "the set has no closing ]"};
        std::string members, item;
        std::istringstream list(text.substr(1, text.size() - 2));
        while (std::getline(list, item, ',')) {
            item = Trim(item);
            if (!IsIdentifier(item)) throw Failure{line, "a set holds names of constants"};
            members += (members.empty() ? "" : ", ") + item;
        }
        return "TFontStyles{" + members + "}";
    }
    throw Failure{line, "cannot read the value '" + text + "'"};
}

// A dotted property path as C++: `Font.Name` on `Label1` is `Label1->Font->Name`.
std::string Target(const std::string& object, const std::string& path, int line) {
    std::string code = object, segment;
    std::istringstream segments(path);
    while (std::getline(segments, segment, '.')) {
        if (!IsIdentifier(segment)) throw Failure{line, "'" + path + "' is not a property name"};
        code += "->" + segment;
    }
    return code;
}

struct Generated {
    std::string formClass;
    std::vector<Statement> statements;
};

Generated Compile(std::istream& input) {
    Generated out;
    struct Open {
        std::string name;  // as C++: `this` for the form
    };
    std::vector<Open> open;
    std::set<std::string> names;
    bool finished = false;
    std::string raw;
    int line = 0;
    while (std::getline(input, raw)) {
        ++line;
        const std::string text = Trim(raw);
        if (text.empty() || text[0] == '#') continue;
        if (finished) throw Failure{line, "text after the form's closing 'end'"};

        if (text.rfind("object ", 0) == 0) {
            const std::string declaration = text.substr(7);
            const auto colon = declaration.find(':');
            if (colon == std::string::npos) throw Failure{line, "expected 'object Name: TClass'"};
            const std::string name = Trim(declaration.substr(0, colon));
            const std::string cls = Trim(declaration.substr(colon + 1));
            if (!IsIdentifier(name) || !IsIdentifier(cls))
                throw Failure{line, "expected 'object Name: TClass'"};
            if (!names.insert(name).second)
                throw Failure{line, "'" + name + "' is defined twice"};
            if (open.empty()) {
                if (!out.formClass.empty()) throw Failure{line, "a definition holds one form"};
                out.formClass = cls;
                out.statements.push_back({line, "this->Name = " + CppString(name) + ";"});
                open.push_back({"this"});
            } else {
                out.statements.push_back(
                    {line, name + " = new " + cls + "(this, " + open.back().name + ");"});
                out.statements.push_back({line, name + "->Name = " + CppString(name) + ";"});
                open.push_back({name});
            }
            continue;
        }
        if (text == "end") {
            if (open.empty()) throw Failure{line, "'end' without an object"};
            open.pop_back();
            finished = open.empty();
            continue;
        }
        const auto equals = text.find('=');
        if (equals == std::string::npos)
            throw Failure{line, "expected 'Property = value', 'object Name: TClass' or 'end'"};
        if (open.empty()) throw Failure{line, "a property outside any object"};
        const std::string path = Trim(text.substr(0, equals));
        const std::string last = path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1);
        const bool handler = last.size() > 2 && last.rfind("On", 0) == 0 &&
                             std::isupper(static_cast<unsigned char>(last[2]));
        out.statements.push_back(
            {line, Target(open.back().name, path, line) + " = " +
                       Value(Trim(text.substr(equals + 1)), handler, out.formClass, line) + ";"});
    }
    if (!open.empty()) throw Failure{line, "the definition ends inside an object: 'end' is missing"};
    if (out.formClass.empty()) throw Failure{line, "the definition holds no form"};
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: formc DEFINITION.form HEADER.h OUTPUT.cpp\n";
        return 2;
    }
    const std::string definition = argv[1], header = argv[2], output = argv[3];
    std::ifstream input(definition);
    if (!input) {
        std::cerr << definition << ": error: cannot read the file\n";
        return 1;
    }
    Generated generated;
    try {
        generated = Compile(input);
    } catch (const Failure& failure) {
        std::cerr << definition << ":" << failure.line << ": error: " << failure.message << "\n";
        return 1;
    }

    std::ostringstream code;
    code << "// Generated by formc from " << definition << ". Do not edit: change the definition.\n"
         << "#include " << CppString(header) << "\n\n"
         << "void " << generated.formClass << "::LoadDefinition() {\n";
    for (const Statement& statement : generated.statements)
        code << "#line " << statement.line << " " << CppString(definition) << "\n    "
             << statement.code << "\n";
    code << "}\n";

    std::ofstream file(output, std::ios::trunc);
    file << code.str();
    if (!file.flush()) {
        std::cerr << output << ": error: cannot write the file\n";
        return 1;
    }
    return 0;
}
