// How a unit turns a quantity into its category's base value and back: linear units multiply by
// their amount, scales (a thermometer's degrees) add an offset first, and reciprocal units (fuel
// consumption against fuel economy, pace against speed) divide their amount by the quantity.
//
//   kind         to base              from base
//   linear       b = q * a            q = b / a
//   offset o     b = (q + o) * a      q = b / a - o
//   reciprocal   b = a / (q + o)      q = a / b - o     (o is normally 0)
//
// Portable: no platform header.
#ifndef CATALOGUE_SCALE_H
#define CATALOGUE_SCALE_H

struct UnitScale {
    // The amount of base unit (QTYSTRING).
    double amount = 0;
    // Added to a quantity before the amount applies (OFFSET); 0 for a plain unit.
    double offset = 0;
    // The base value is the amount divided by the quantity (RECIPROCAL "Y").
    bool reciprocal = false;
};

// The base value of quantity q of the unit. An offset of 0 is not added at all, so a linear unit
// computes exactly q * amount.
double ToBase(const UnitScale& unit, double q);
// The quantity of the unit that makes base value b.
double FromBase(const UnitScale& unit, double b);

// Quantity q of the source unit in the target unit: to the base value, then from it. For two
// linear units this is (q * source amount) / target amount, in that order. A unit converted to
// itself (the same amount, offset and flag) gives q back exactly, whatever its offset: the offset
// added and taken away again would round q away. Returns false when the base value or the result
// is not a finite number (a reciprocal quantity of 0, a target amount of 0, an amount that is no
// number, an overflow); *result is then left unchanged.
bool ConvertQuantity(double q, const UnitScale& source, const UnitScale& target, double* result);

// Reads a unit's optional fields as stored. The offset is amount text: blank or empty is 0, and
// a text that does not begin with a number reads as NaN, so that it converts to nothing. The
// reciprocal flag is set by a capital Y anywhere in its text; blank and "N" leave it clear.
// Either text may be null, which reads as blank.
double ReadOffsetText(const char* text);
// Whether a stored offset can be right: blank (0), or a text that begins with a finite number,
// as ReadOffsetText reads it ("273.15 K" is 273.15). Sets *value then; otherwise returns false
// and leaves *value unchanged.
bool ReadStoredOffset(const char* text, double* value);
bool ReadReciprocalText(const char* text);
// Whether a stored reciprocal flag can be right: blank, "N" or "Y" with nothing but white space
// around it, or a lower-case "y", which reads as linear as it always has. Any other text ("X",
// "YN", "1") says nothing a reader can trust.
bool ReciprocalTextIntact(const char* text);

#endif
