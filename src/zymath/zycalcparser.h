// ZyCalcParser: the grammar of ZyCalc's expressions (Spirit classic with closures), built for one
// evaluation. Every rule carries one float. Only the calculator and its tests include this header.
#pragma once

#include "zycalc.h"

#include <boost/spirit/include/classic_attribute.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_error_handling.hpp>
#include <boost/spirit/include/phoenix1_binders.hpp>
#include <boost/spirit/include/phoenix1_functions.hpp>
#include <boost/spirit/include/phoenix1_operators.hpp>

#include <cmath>
#include <string>

namespace zycalc
{
namespace classic = BOOST_SPIRIT_CLASSIC_NS;

/// The error raised inside the grammar: a message at a position of the input.
typedef classic::parser_error<std::string, const char*> parse_error_t;

struct value_closure : classic::closure<value_closure, float>
{
    member1 value;
};

float calcPow(float base, float exponent);
float calcFmod(float a, float b);
} // namespace zycalc

class ZyCalcParser : public zycalc::classic::grammar<ZyCalcParser>
{
public:
    ZyCalcParser(float& result, const ZyCalc::calc_map_t* constants, const ZyCalc::calc_map_t* variables)
        : mResult(result), mConstants(constants), mVariables(variables)
    {
    }

    template <typename ScannerT>
    struct definition
    {
        definition(const ZyCalcParser& self)
        {
            using namespace zycalc::classic;
            using phoenix::arg1;
            using phoenix::arg2;
            using phoenix::bind;
            using phoenix::var;

            assertion<std::string> expectSyntax(std::string("Syntax error"));
            assertion<std::string> expectDomain(std::string("Domain error"));

            identifier = lexeme_d[(alpha_p | '_') >> *(alnum_p | '_')];

            number = ureal_p[number.value = arg1];

            group = '(' >> expression[group.value = arg1] >> expectSyntax(ch_p(')'));

            unaryFunction =
                ((str_p("SIN") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_sin)(self, arg1)]) |
                 (str_p("COS") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_cos)(self, arg1)]) |
                 (str_p("TAN") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_tan)(self, arg1)]) |
                 (str_p("ASIN") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_asin)(self, arg1)]) |
                 (str_p("ACOS") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_acos)(self, arg1)]) |
                 (str_p("ATAN") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_atan)(self, arg1)]) |
                 (str_p("SQRT") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_sqrt)(self, arg1)]) |
                 (str_p("LOG") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_log)(self, arg1)]) |
                 (str_p("EXP") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_exp)(self, arg1)]) |
                 (str_p("ABS") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_fabs)(self, arg1)]) |
                 (str_p("FLR") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_floor)(self, arg1)]) |
                 (str_p("CEIL") >> '(' >> expression[unaryFunction.value = bind(&ZyCalcParser::_ceil)(self, arg1)])) >>
                expectSyntax(ch_p(')'));

            binaryFunction =
                ((str_p("ATAN2") >> '(' >> expression[binaryFunction.value = arg1] >> ',' >>
                  expression[binaryFunction.value = bind(&ZyCalcParser::_atan2)(self, binaryFunction.value, arg1)]) |
                 (str_p("MIN") >> '(' >> expression[binaryFunction.value = arg1] >> ',' >>
                  expression[binaryFunction.value = bind(&ZyCalcParser::_min)(self, binaryFunction.value, arg1)]) |
                 (str_p("MAX") >> '(' >> expression[binaryFunction.value = arg1] >> ',' >>
                  expression[binaryFunction.value = bind(&ZyCalcParser::_max)(self, binaryFunction.value, arg1)])) >>
                expectSyntax(ch_p(')'));

            value = (number[value.value = arg1] | group[value.value = arg1] | unaryFunction[value.value = arg1] |
                     binaryFunction[value.value = arg1] |
                     identifier[value.value = bind(&ZyCalcParser::lookup)(self, arg1, arg2)]) >>
                    expectDomain(eps_p(bind(&ZyCalcParser::checkNaN)(self, value.value)));

            unaryExpression = (!ch_p('+') >> value[unaryExpression.value = arg1]) |
                              ('-' >> value[unaryExpression.value = -arg1]);

            power = unaryExpression[power.value = arg1] >>
                    *('^' >> expectSyntax(unaryExpression[power.value = bind(&zycalc::calcPow)(power.value, arg1)]));

            term = power[term.value = arg1] >>
                   *(('*' >> expectSyntax(power[term.value *= arg1])) |
                     ('/' >> expectSyntax(power[term.value /= arg1])) |
                     ('%' >> expectSyntax(power[term.value = bind(&zycalc::calcFmod)(term.value, arg1)])));

            expression = expectSyntax(term[expression.value = arg1]) >>
                         *(('+' >> expectSyntax(term[expression.value += arg1])) |
                           ('-' >> expectSyntax(term[expression.value -= arg1])));

            statement = !ch_p('=') >> expression[var(self.mResult) = arg1] >> end_p;
        }

        zycalc::classic::rule<ScannerT> statement;
        zycalc::classic::rule<ScannerT> identifier;
        zycalc::classic::rule<ScannerT, zycalc::value_closure::context_t> expression, term, power,
            unaryExpression, value, group, unaryFunction, binaryFunction, number;

        const zycalc::classic::rule<ScannerT>& start() const { return statement; }
    };

    // Functions of the grammar; angles in degrees except atan2.
    float _sin(float a) const;
    float _cos(float a) const;
    float _tan(float a) const;
    float _asin(float a) const;
    float _acos(float a) const;
    float _atan(float a) const;
    float _sqrt(float a) const;
    float _log(float a) const;
    float _exp(float a) const;
    float _fabs(float a) const;
    float _floor(float a) const;
    float _ceil(float a) const;
    float _atan2(float y, float x) const;
    float _min(float a, float b) const;
    float _max(float a, float b) const;

    /// True when the value is a number.
    bool checkNaN(float a) const { return !std::isnan(a); }
    /// The value of the name spelled from first to last: a constant, else a variable; raises
    /// "Unknown symbol" (or "Missing constants table") otherwise.
    float lookup(const char* first, const char* last) const;

private:
    float& mResult;
    const ZyCalc::calc_map_t* mConstants;
    const ZyCalc::calc_map_t* mVariables;
};
