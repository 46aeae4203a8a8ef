// cbtool create-catalogue: builds the shipped catalogue tables from their CSV source.
// Portable: no platform header.
#ifndef TOOLS_CBTOOL_CREATE_CATALOGUE_H
#define TOOLS_CBTOOL_CREATE_CATALOGUE_H

#include <string>
#include <vector>

// One record of the catalogue source, as read: its columns and the line it starts on. offset and
// reciprocal are empty when the source or the row leaves them out.
struct CatalogueRow {
    int line = 0;
    std::string category, unit, amount, hidden, definition, offset, reciprocal;
};

// Reads the catalogue source text: the header line "category,unit,amount,hidden,definition",
// optionally followed by ",offset,reciprocal" (a row may then have those two or leave them out),
// then one record per line, RFC 4180 quoting ("" inside quotes for a quote), LF or CRLF line ends,
// single-byte text passed through unchanged. Empty lines are skipped. Returns false and sets
// *error to "line N: reason" when the text is not such a table.
bool ParseCatalogueCsv(const std::string& text, std::vector<CatalogueRow>* rows, std::string* error);

// Builds CATEGORY.DBF/.CDX and UNIT.DBF/.CDX in `dir` from the source file `src`, both UTF-8
// paths (see the comment
// at the top of create_catalogue.cpp for what each column becomes). Tables already in `dir` are
// replaced only when all four new files are complete. Returns false with a readable message
// (file, line, reason) in *error; `dir` then holds what it held before.
bool CreateCatalogue(const std::string& src, const std::string& dir, std::string* error);

// The command: args are SRC and DIR. Prints the error, if any; returns the exit code.
int CreateCatalogueCommand(const std::vector<std::string>& args);

#endif
