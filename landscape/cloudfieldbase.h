// What the cloud field answers to the parts that index its clouds: the cell
// in which a cloud lies.
#pragma once

class CloudFieldBase {
public:
    virtual ~CloudFieldBase() = default;
    // The cell of the grid that the item with this id lies in.
    virtual void cellOf(int* x, int* y, int id) = 0;
};
