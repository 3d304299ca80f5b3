// Writes unit packs (".cu") from a description, and files in the pack format
// of "texpk.dat".
//
//   unitpackwriter -o OUT.cu DESCRIPTION
//   unitpackwriter --pack -o OUT [--append-to FILE] [NAME=]PATH...
//
// A description holds one statement per line ("#" starts a comment):
//   type NAME                  starts a unit type; the pack keeps the order
//   kind N | lods N            1 plain unit, 2 to 5 aircraft; levels of detail
//   speed F | agility F | side N | ceiling F | range F
//   shape SHAPE LENGTH TEXTURE MESH...
//                              generated meshes, finest first (jet, delta,
//                              biplane, helicopter), in the type's model block
//                              and its models; TEXTURE "-" for none
//   model NAME                 a model without a mesh in this record
//   part FLAGS X Y Z [angle A] [scale SX SY SZ]
//                              FLAGS joins smoke, fire, propeller, mainrotor
//                              and tailrotor with "+"
//   file NAME PATH             an item of the type's sub-pack
// --pack writes the pack format from files (named after their base names
// unless NAME= is given), after FILE's bytes with --append-to.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aircraftshapes.h"
#include "tools/toolio.h"
#include "traffic/trafficwriter.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: unitpackwriter -o OUT.cu DESCRIPTION\n"
                 "       unitpackwriter --pack -o OUT [--append-to FILE] [NAME=]PATH...\n");
    return 2;
}

bool number(const std::string& text, float& out) { return parseToolFloat(text.c_str(), out); }

bool integer(const std::string& text, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    out = int32_t(v);
    return !text.empty() && *end == 0 && v >= INT32_MIN && v <= INT32_MAX;
}

bool partFlags(const std::string& text, uint32_t& flags) {
    static const std::pair<const char*, uint32_t> kFlags[] = {{"smoke", kPartSmoke},
                                                              {"fire", kPartFire},
                                                              {"propeller", kPartPropeller},
                                                              {"mainrotor", kPartMainRotor},
                                                              {"tailrotor", kPartTailRotor}};
    flags = 0;
    std::stringstream in(text);
    std::string word;
    while (std::getline(in, word, '+')) {
        bool known = false;
        for (const auto& [name, bit] : kFlags) {
            if (word == name) flags |= bit, known = true;
        }
        if (!known) return false;
    }
    return flags != 0;
}

struct Parser {
    std::vector<UnitTypeSource> types;
    std::string error;

    bool fail(int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    bool statement(int line, const std::vector<std::string>& w) {
        const std::string& key = w[0];
        if (key == "type") {
            if (w.size() != 2) return fail(line, "type NAME");
            types.emplace_back();
            types.back().name = w[1];
            types.back().modelNames.clear();
            types.back().parts.clear();
            return true;
        }
        if (types.empty()) return fail(line, "\"" + key + "\" before the first type");
        UnitTypeSource& t = types.back();
        UnitTypeParameters& p = t.parameters;
        if (key == "kind" || key == "lods" || key == "side") {
            int32_t v = 0;
            if (w.size() != 2 || !integer(w[1], v)) return fail(line, key + " N");
            (key == "kind" ? t.kind : key == "lods" ? t.lodCount : p.side) = v;
            return true;
        }
        if (key == "speed" || key == "agility" || key == "ceiling" || key == "range") {
            float v = 0;
            if (w.size() != 2 || !number(w[1], v)) return fail(line, key + " NUMBER");
            (key == "speed" ? p.maxSpeed : key == "agility" ? p.agility : key == "ceiling" ? p.ceiling : p.range) = v;
            return true;
        }
        if (key == "shape") {
            AircraftShape shape;
            float length = 0;
            if (w.size() < 5 || !shapeFromName(w[1], shape) || !number(w[2], length) || !(length > 0)) {
                return fail(line, "shape jet|delta|biplane|helicopter LENGTH TEXTURE MESH...");
            }
            const std::string texture = w[3] == "-" ? "" : w[3];
            for (size_t k = 4; k < w.size(); ++k) {
                t.meshes.push_back(buildAircraftMesh(shape, length, int(k - 4), w[k], texture));
                t.modelNames.push_back(w[k]);
            }
            t.withModelBlock = true;
            return true;
        }
        if (key == "model") {
            if (w.size() != 2) return fail(line, "model NAME");
            t.modelNames.push_back(w[1]);
            return true;
        }
        if (key == "part") {
            UnitPart part;
            part.scale = {1, 1, 1};
            if (w.size() < 5 || !partFlags(w[1], part.flags) || !number(w[2], part.position.x) ||
                !number(w[3], part.position.y) || !number(w[4], part.position.z)) {
                return fail(line, "part FLAGS X Y Z [angle A] [scale SX SY SZ]");
            }
            for (size_t k = 5; k < w.size();) {
                if (w[k] == "angle" && k + 1 < w.size() && number(w[k + 1], part.angles.z)) {
                    k += 2;
                } else if (w[k] == "scale" && k + 3 < w.size() && number(w[k + 1], part.scale.x) &&
                           number(w[k + 2], part.scale.y) && number(w[k + 3], part.scale.z)) {
                    k += 4;
                } else {
                    return fail(line, "part FLAGS X Y Z [angle A] [scale SX SY SZ]");
                }
            }
            t.parts.push_back(part);
            return true;
        }
        if (key == "file") {
            PackItem item;
            if (w.size() != 3) return fail(line, "file NAME PATH");
            item.name = w[1];
            if (!readToolFile(w[2], item.bytes)) return fail(line, "cannot read " + w[2]);
            t.subPack.push_back(std::move(item));
            t.withSubPack = true;
            return true;
        }
        return fail(line, "unknown statement \"" + key + "\"");
    }

    bool parse(std::istream& in) {
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
            std::stringstream words(text);
            std::vector<std::string> w;
            for (std::string s; words >> s;) w.push_back(s);
            if (!w.empty() && !statement(line, w)) return false;
        }
        if (types.empty()) {
            error = "no type";
            return false;
        }
        return true;
    }
};

int writePack(int argc, char** argv) {
    PackCommandLine line;
    if (!parsePackCommandLine(argc, argv, 2, nullptr, line)) return usage();
    std::vector<PackItem> items;
    ByteBuffer bytes;
    if (!readPackInputs("unitpackwriter", line, items, bytes)) return 1;
    ByteWriter w(bytes);
    if (!writePackImage(w, items)) {
        std::fprintf(stderr, "unitpackwriter: a name is longer than 15 characters or there are too many files\n");
        return 1;
    }
    if (!writeToolFile(line.out, bytes)) {
        std::fprintf(stderr, "unitpackwriter: cannot write %s\n", line.out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--pack") return writePack(argc, argv);
    if (argc != 4 || std::string(argv[1]) != "-o") return usage();
    std::ifstream in(argv[3]);
    if (!in) {
        std::fprintf(stderr, "unitpackwriter: cannot read %s\n", argv[3]);
        return 1;
    }
    Parser parser;
    if (!parser.parse(in)) {
        std::fprintf(stderr, "unitpackwriter: %s: %s\n", argv[3], parser.error.c_str());
        return 1;
    }
    ByteBuffer bytes;
    ByteWriter w(bytes);
    if (!writeUnitPack(w, parser.types)) {
        std::fprintf(stderr, "unitpackwriter: %s: a name is too long for its field\n", argv[3]);
        return 1;
    }
    if (!writeToolFile(argv[2], bytes)) {
        std::fprintf(stderr, "unitpackwriter: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
