#include "traffic/unit.h"

#include "traffic/unittype.h"

// A plain unit's axes are the model's own until something turns it.
Unit::Unit() : world(matrixIdentity()) {}

Unit::~Unit() = default;

int Unit::update(float, UnitWorld&) { return 0; }

int Unit::render(UnitRenderer&) { return 0; }

void Unit::applyTypeParameters() {
    if (!type) return;
    const UnitTypeParameters& p = type->parameters;
    agility = p.agility;
    side = sideCopy = p.side;
    maxSpeed = speed = p.maxSpeed;
    ceiling = p.ceiling;
    range = p.range;
}
