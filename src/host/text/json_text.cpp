// Builds the document through nlohmann's public SAX interface. The library's
// own builders are no use here: the callback form looks through the whole
// parent at the end of every object, and an ordered object looks through all
// its keys at every insertion; both make a long object quadratic. Keys go in
// at the end instead, checked against a hash set of the object's keys.
#include "host/text/json_text.h"

#include <unordered_set>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

class Builder : public nlohmann::json_sax<Json> {
public:
    Builder(Json& root, size_t depth_max) : root_(root), depth_max_(depth_max) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool b) override { return put(Json(b)); }
    bool number_integer(number_integer_t n) override { return put(Json(n)); }
    bool number_unsigned(number_unsigned_t n) override { return put(Json(n)); }
    bool number_float(number_float_t n, const string_t&) override { return put(Json(n)); }
    bool string(string_t& s) override { return put(Json(std::move(s))); }
    bool binary(binary_t& b) override { return put(Json::binary(std::move(b))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override
    {
        Level& object = levels_.back();
        if (!object.keys.insert(k).second)
            throw JsonTextError(path(&k), "given twice");
        object.value->get_ref<Json::object_t&>().Container::emplace_back(std::move(k), nullptr);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) override
    {
        std::string what = e.what();
        size_t close = what.find("] ");
        throw JsonTextError("", (close == std::string::npos ? what : what.substr(close + 2)));
    }

private:
    struct Level {
        Json* value;
        std::unordered_set<std::string> keys;  // objects: the keys so far
    };

    // The place of the next value: the root, a new last element of the
    // array being read, or the value of the key just read.
    Json* slot()
    {
        if (levels_.empty())
            return &root_;
        Json& up = *levels_.back().value;
        if (up.is_array()) {
            up.get_ref<Json::array_t&>().emplace_back(nullptr);
            return &up.get_ref<Json::array_t&>().back();
        }
        return &up.get_ref<Json::object_t&>().back().second;
    }

    bool put(Json&& value)
    {
        *slot() = std::move(value);
        return true;
    }

    bool open(Json&& container)
    {
        Json* at = slot();
        if (levels_.size() >= depth_max_)
            throw JsonTextError(path(nullptr),
                                "nested deeper than " + std::to_string(depth_max_) + " levels");
        *at = std::move(container);
        levels_.push_back({at, {}});
        return true;
    }

    bool close()
    {
        levels_.pop_back();
        return true;
    }

    // The path of the value last placed ("calls[3].out"), or in the object
    // being read of the key `next`, for messages.
    std::string path(const std::string* next) const
    {
        std::string text;
        for (size_t i = 0; i < levels_.size(); ++i) {
            const Json& up = *levels_[i].value;
            if (up.is_array() && !up.empty()) {
                text += "[" + std::to_string(up.size() - 1) + "]";
            } else if (up.is_object()) {
                const bool top = i + 1 == levels_.size();
                if (top && next)
                    text += (text.empty() ? "" : ".") + *next;
                else if (!up.empty())
                    text += (text.empty() ? "" : ".") + up.get_ref<const Json::object_t&>().back().first;
            }
        }
        return text;
    }

    Json& root_;
    size_t depth_max_;
    std::vector<Level> levels_;
};

}  // namespace

Json parse_json_text(const std::string& text, size_t depth_max)
{
    Json root;
    Builder builder(root, depth_max);
    // Syntax errors come through parse_error; nothing else throws.
    Json::sax_parse(text, &builder);
    return root;
}
