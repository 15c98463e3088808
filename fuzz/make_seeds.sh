#!/usr/bin/env bash
# Seeds the fuzz corpora from sample game folders: index files, the NHL 2002 archive, and
# whole commands on them for the operations target.
#   fuzz/make_seeds.sh SAMPLE_TOOL CORPUS_DIR
set -euo pipefail
sample=$1
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"/{int_conversion,category,index_scan,viv,operations,script,edits}
for v in 2000 2001 2002 2003; do "$sample" "$work/$v" "$v" >/dev/null; done
for text in 0 799 800 -5 '$B' 0xB ' 11' '12abc' 2147483647 '$FFFFFFFF'; do
  printf '%s' "$text" >"$corpus/int_conversion/$(printf '%s' "$text" | od -An -tx1 | tr -d ' \n')"
done
printf '\x10\x01e\x035000' >"$corpus/category/add"
printf '\x28\x01\x03750\x03850\x011' >"$corpus/category/ren"
for v in 2000 2001 2003; do
  idx=$(find "$work/$v/required" -name audpbpe.idx)
  { printf '\x01\x07\x00'; cat "$idx"; } >"$corpus/index_scan/$v"
  # flags (edition, import), numbers, category, header length, header, container
  add=$(printf '\\x%02x' $((v % 4))) ren=$(printf '\\x%02x' $((v % 4 + 8)))
  { printf "$add\\x07\\x00\\x07\\x00\\x01\\x20"; head -c 32 "$work/$v/sounds/goal.hdr"; cat "$idx"; } \
    >"$corpus/operations/add-$v"
  { printf "$ren\\x05\\x00\\x56\\x03\\x00\\x00"; cat "$idx"; } >"$corpus/operations/ren-$v"
done
{ printf '\x20\x00'; cat "$work/2002/required/audgame.viv"; } >"$corpus/viv/2002"
{ printf '\x02\x07\x00\x07\x00\x01\x20'; head -c 32 "$work/2002/sounds/goal.hdr"; cat "$work/2002/required/audgame.viv"; } \
  >"$corpus/operations/add-2002"
printf '# roster\r\ndrevmark.exe -pbp -add "sounds\\goal call.wav" 512\n:: batch\nrem x\ndelete pbp 5 --category 1\n' \
  >"$corpus/script/roster"
# edition, then per line: kind, two numbers
printf '\x03\x20\x07\x00\x00\x00\x01\x52\x03\x05\x00\x02\x0a\x00\x00\x00\x23\x14\x00\x00\x00' \
  >"$corpus/edits/mixed"
printf '\x02\x30\x23\x00\x00\x00\x20\x07\x00\x00\x00\x00\x52\x03\x00\x00' >"$corpus/edits/2002"
