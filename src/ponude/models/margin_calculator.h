#pragma once
#include <QString>
#include <stdexcept>

struct MarginCalculatorParams
{
    double customerDiscountPct = 0;
    double kickbackPct = 0;
    double targetMarginPct = 0;
    double vatPct = 0;
};

struct MarginCalculatorResult
{
    double multiplier = 0;
};

// An input the calculator refuses: which quantity, the Croatian message and
// the value that failed.
class MarginCalculatorError : public std::invalid_argument
{
public:
    MarginCalculatorError(QString name, QString message, double value)
        : std::invalid_argument(message.toStdString()), name(std::move(name)), message(std::move(message)),
          value(value) {}
    QString name;
    QString message;
    double value;
};

// The factor by which a purchase price is multiplied to propose the selling
// price with VAT, from the customer discount, the kickback on the discounted
// price, the target margin and VAT.
class MarginCalculator
{
public:
    // Throws MarginCalculatorError for the first input that fails.
    static MarginCalculatorResult calculate(const MarginCalculatorParams &p);
};
