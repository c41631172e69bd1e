#pragma once
#include "app/widgets/type_ahead_field.h"

#include <utility>

// A type-ahead that finds something to act on at once (an article added
// as it is picked): its text is no work, like a NeuSearchField's. A
// type-ahead whose pick fills a form (a customer of an offer) stays a
// TypeAheadField.
class TypeAheadSearchField final : public TypeAheadField
{
public:
    explicit TypeAheadSearchField(TypeAheadFieldParams p, QWidget *parent = nullptr)
        : TypeAheadField(std::move(p), parent)
    {
    }
};
