#include "traffic/unit.h"

#include "traffic/unittype.h"

// A plain unit's axes are the model's own until something turns it.
Unit::Unit() : world(matrixIdentity()) {}

Unit::~Unit() = default;

void Unit::update(float, UnitWorld&) {}

void Unit::render(UnitRenderer&) {}

void Unit::applyTypeParameters() {
    if (!type) return;
    const UnitTypeParameters& p = type->parameters;
    agility = p.agility;
    side = sideCopy = p.side;
    maxSpeed = speed = p.maxSpeed;
    ceiling = p.ceiling;
    range = p.range;
}
