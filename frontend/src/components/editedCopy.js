import { computed } from 'vue';

// A form binding on one member of a record held by a prop: reading gives the member,
// writing emits "edit" with a shallow copy of the record in which only that member
// changed. The record itself changes only when its store takes the edit.
export function editedCopy(props, recordProp, member, emit) {
  return computed({
    get: () => props[recordProp][member],
    set: (value) => emit('edit', { ...props[recordProp], [member]: value }),
  });
}
