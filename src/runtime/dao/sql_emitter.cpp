#include "runtime/dao/sql_emitter.h"

namespace adr::dao {

const char* sqlOperator(JetOperator op) {
    switch (op) {
        case JetOperator::Equal:
            return "=";
        case JetOperator::NotEqual:
            return "<>";
        case JetOperator::Less:
            return "<";
        case JetOperator::LessEqual:
            return "<=";
        case JetOperator::Greater:
            return ">";
        case JetOperator::GreaterEqual:
            return ">=";
        case JetOperator::Plus:
            return "+";
        case JetOperator::Minus:
            return "-";
        case JetOperator::Star:
            return "*";
        case JetOperator::Divide:
            return "/";
        case JetOperator::Modulo:
            return "%";
        case JetOperator::Concat:
            return "||";
        case JetOperator::Member:
            return ".";
        case JetOperator::Comma:
            return ",";
        case JetOperator::Open:
            return "(";
        case JetOperator::Close:
            return ")";
    }
    return "";
}

}  // namespace adr::dao
